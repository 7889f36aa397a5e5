#version 140
#extension GL_ARB_explicit_attrib_location : require

layout(std140) uniform Shared
{
    mat4 projection;
    mat4 view;
    vec2 viewport;
};

uniform mat4 model;

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 textureCoordinate;

out vec2 vertexTextureCoordinate;

void main()
{
    vertexTextureCoordinate = textureCoordinate;
    gl_Position = projection * view * model * vec4(position, 1.0);
}
