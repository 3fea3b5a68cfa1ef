// Placeholder: copies its input unchanged; the real row replaces this file.
#version 130
uniform float iFSAA;
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform float iTime;

void main()
{
    gl_FragColor = vec4(texture(iChannel0, gl_FragCoord.xy / iResolution).rgb, 1.);
}
