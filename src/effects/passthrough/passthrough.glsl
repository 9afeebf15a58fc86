// Copies the input picture unchanged.
void main()
{
    fragColor = texture(inputTexture, i_uv);
}
