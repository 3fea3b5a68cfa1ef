// Placeholder: a dark screen with a plain bar filled to iProgress; the real row replaces this file.
#version 130
uniform vec2 iResolution;
uniform float iProgress;

void main()
{
    vec2 uv = gl_FragCoord.xy / iResolution;
    vec3 col = vec3(0.05, 0.02, 0.02);
    if(abs(uv.y - 0.5) < 0.02 && uv.x > 0.1 && uv.x < 0.1 + 0.8 * iProgress)
        col = vec3(0.9, 0.3, 0.1);
    gl_FragColor = vec4(col, 1.);
}
