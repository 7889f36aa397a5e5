#version 140

// Builds two triangles per segment from the point block, without vertex attributes.
// Segment k joins points k+1 and k+2; points k and k+3 are its neighbours, which set the
// mitre of each join (an open line's neighbours continue it straight, giving square ends).

layout(std140) uniform Shared
{
    mat4 projection;
    mat4 view;
    vec2 viewport;
};

layout(std140) uniform LinePoints
{
    vec4 points[64];
};

uniform mat4 model;
// The stroke's width in world units (pixels under the renderer's projection).
uniform float thickness;

// Distance along the line from its first point, for the dash pattern.
out float lineDistance;

// Mitres longer than this many half thicknesses are cut, so sharp turns do not spike.
const float maxMitre = 4.0;

// Points are positions. Their fourth value is no projective coordinate: taken as one, a value
// other than 1 would move the point away from where the line runs, bending and stretching it.
vec4 Place(int index)
{
    return model * vec4(points[index].xyz, 1.0);
}

vec2 Direction(vec2 from, vec2 to, vec2 fallback)
{
    vec2 delta = to - from;
    float size = length(delta);
    return size > 1e-6 ? delta / size : fallback;
}

void main()
{
    int segment = gl_VertexID / 6;
    int corner = gl_VertexID - segment * 6;

    vec4 before = Place(segment);
    vec4 start = Place(segment + 1);
    vec4 end = Place(segment + 2);
    vec4 after = Place(segment + 3);

    float along = 0.0;
    for (int i = 1; i <= segment; ++i)
    {
        along += distance(Place(i).xy, Place(i + 1).xy);
    }

    vec2 direction = Direction(start.xy, end.xy, vec2(1.0, 0.0));
    vec2 normal = vec2(-direction.y, direction.x);

    // Corners in the order right start, right end, left end; right start, left end, left start,
    // which winds both triangles counter-clockwise whatever the line's direction.
    bool atEnd = corner == 1 || corner == 2 || corner == 4;
    float side = (corner == 2 || corner == 4 || corner == 5) ? 1.0 : -1.0;

    vec4 position = atEnd ? end : start;
    vec2 neighbourDirection = atEnd ? Direction(end.xy, after.xy, direction) : Direction(before.xy, start.xy, direction);
    vec2 tangent = direction + neighbourDirection;
    tangent = length(tangent) > 1e-6 ? normalize(tangent) : direction;
    vec2 mitre = vec2(-tangent.y, tangent.x);
    float halfThickness = thickness * 0.5;
    float mitreLength = min(halfThickness / max(dot(mitre, normal), 1e-6), halfThickness * maxMitre);

    position.xy += mitre * mitreLength * side;
    lineDistance = along + (atEnd ? distance(start.xy, end.xy) : 0.0);
    gl_Position = projection * view * position;
}
