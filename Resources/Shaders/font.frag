#version 140

in vec2 glyphCoordinate;
flat in float glyphLayer;

uniform vec4 color;
// The glyphs, one per layer; the red channel is the coverage. Texture unit 0.
uniform sampler2DArray glyphs;

out vec4 fragmentColor;

void main()
{
    float coverage = texture(glyphs, vec3(glyphCoordinate, glyphLayer)).r;
    fragmentColor = vec4(color.rgb, color.a * coverage);
}
