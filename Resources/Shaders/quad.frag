#version 140

uniform vec4 color;

out vec4 fragmentColor;

void main()
{
    fragmentColor = color;
}
