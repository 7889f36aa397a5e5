#version 140

// Solid when gapLength is 0; otherwise dashes of dashLength and gaps of gapLength, starting
// with a dash at the line's first point.

uniform vec4 color;
uniform float dashLength;
uniform float gapLength;

in float lineDistance;

out vec4 fragmentColor;

void main()
{
    if (gapLength > 0.0 && mod(lineDistance, dashLength + gapLength) >= dashLength)
    {
        discard;
    }
    fragmentColor = color;
}
