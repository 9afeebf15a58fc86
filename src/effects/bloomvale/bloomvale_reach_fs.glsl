#version 410 core
// How far the body moved any living flower cell this frame, per layer: the
// largest |offset| in x and in y over the layer's cells of the flower table.
// Texel x = layer. The tile pass widens its search by this much.
out vec4 fragColor;
uniform sampler2D cells;       // the flower table (see bloomvale_cells.glsl)
uniform ivec2 layerRows;
uniform ivec2 layerColumns;
uniform ivec2 tableBand;       // a band's cells per row and rows (see bloomvale_cells.glsl)

void main()
{
    int layer = int(gl_FragCoord.x);
    int firstRow = layer == 0 ? 0 : layerRows.x;
    int rows = layer == 0 ? layerRows.x : layerRows.y;
    int columns = layer == 0 ? layerColumns.x : layerColumns.y;
    vec2 largest = vec2(0.0);
    for (int band = 0; band * tableBand.x < columns; ++band) {
        int bandColumns = min(tableBand.x, columns - band * tableBand.x);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < bandColumns; ++column)
                largest = max(largest, abs(texelFetch(cells, ivec2(2 * column + 1, band * tableBand.y + firstRow + row), 0).zw));
    }
    fragColor = vec4(largest, 0.0, 1.0);
}
