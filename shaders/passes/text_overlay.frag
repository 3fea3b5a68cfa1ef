// Placeholder: copies its input unchanged; the real row replaces this file.
#version 130
uniform float iFontWidth;
uniform float iTime;
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iFont;
uniform float iFSAA;

void main()
{
    gl_FragColor = vec4(texture(iChannel0, gl_FragCoord.xy / iResolution).rgb, 1.);
}
