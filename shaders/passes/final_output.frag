// Placeholder: copies its input unchanged; the real row replaces this file.
#version 130
uniform float iFontWidth;
uniform float iTime;
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iFont;
uniform int iShowDebugInfo;
uniform float iFader0;
uniform float iFader1;
uniform float iFader2;
uniform float iFader3;
uniform float iFader4;
uniform float iFader5;
uniform float iFader6;
uniform float iFader7;
uniform float iDial0;
uniform float iDial1;
uniform float iDial2;
uniform float iDial3;
uniform float iDial4;
uniform float iDial5;
uniform float iDial6;
uniform float iDial7;

void main()
{
    gl_FragColor = vec4(texture(iChannel0, gl_FragCoord.xy / iResolution).rgb, 1.);
}
