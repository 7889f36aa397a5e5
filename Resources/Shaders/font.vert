#version 140
#extension GL_ARB_explicit_attrib_location : require

// One glyph quad per instance: the unit square placed by the instance's matrix in font
// pixels, then by the text's model matrix.
layout(location = 0) in vec2 vertex;

layout(std140) uniform Shared
{
    mat4 projection;
    mat4 view;
    vec2 viewport;
};

uniform mat4 model;
uniform mat4 instanceModels[64];
uniform int instanceIndices[64];

out vec2 glyphCoordinate;
flat out float glyphLayer;

void main()
{
    gl_Position = projection * view * model * instanceModels[gl_InstanceID] * vec4(vertex, 0.0, 1.0);
    // The layer's first row holds the glyph's top: it belongs at the quad's top edge.
    glyphCoordinate = vec2(vertex.x, 1.0 - vertex.y);
    glyphLayer = float(instanceIndices[gl_InstanceID]);
}
