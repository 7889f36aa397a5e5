#version 140
#extension GL_ARB_explicit_attrib_location : require

layout(std140) uniform Shared
{
    mat4 projection;
    mat4 view;
    vec2 viewport;
};

uniform mat4 model;
// The image's rows run top to bottom: its first row goes to the top edge.
uniform bool firstRowOnTop;

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 textureCoordinate;

out vec2 vertexTextureCoordinate;

void main()
{
    vertexTextureCoordinate = firstRowOnTop ? vec2(textureCoordinate.x, 1.0 - textureCoordinate.y) : textureCoordinate;
    gl_Position = projection * view * model * vec4(position, 1.0);
}
