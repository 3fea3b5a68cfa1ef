// Placeholder: the scene as one flat colour; the real row replaces this file.
#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform float iFader0;
uniform float iFader1;
uniform float iFader2;
uniform float iFader3;
uniform float iFader4;
uniform float iFader5;
uniform float iFader6;
uniform float iFader7;

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    fragColor = vec4(0.2, 0.7, 0.3, 1.);
}

void main()
{
    mainImage(gl_FragColor, gl_FragCoord.xy);
}
