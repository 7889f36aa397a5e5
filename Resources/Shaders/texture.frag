#version 140

// Texture unit 0: nothing sets the sampler, so it keeps its default.
uniform sampler2D image;
// Tints the texture; its alpha is the quad's opacity.
uniform vec4 color;

in vec2 vertexTextureCoordinate;

out vec4 fragmentColor;

void main()
{
    fragmentColor = texture(image, vertexTextureCoordinate) * color;
}
