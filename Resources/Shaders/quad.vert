#version 140
#extension GL_ARB_explicit_attrib_location : require

layout(std140) uniform Shared
{
    mat4 projection;
    mat4 view;
    vec2 viewport;
};

uniform mat4 model;

// A corner of the unit square.
layout(location = 0) in vec2 corner;

void main()
{
    gl_Position = projection * view * model * vec4(corner, 0.0, 1.0);
}
