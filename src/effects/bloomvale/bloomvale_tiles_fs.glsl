#version 410 core
// Per screen tile of the main pass, the flower cells whose heads reach into
// it, in the order the main pass composites them: layer 0 first, each layer
// in ascending row, then column. A tile's list takes TEXELS texels in a row:
// slot 0 holds the count, slots 1 to 4 TEXELS - 1 the cells, as
// row x tableColumns + column of the flower table (slot k: texel k / 4,
// channel k % 4). Each texel of the list works the whole list out and keeps
// its own four slots.
out vec4 fragColor;
uniform sampler2D cells;        // the flower table (see bloomvale_cells.glsl)
uniform sampler2D reach;        // per layer: largest offset of a living cell (x, y), P units
uniform ivec2 layerRows;
uniform ivec2 layerColumns;
uniform ivec4 cellOrigin;       // id of each layer's first cell: layer 0 xy, layer 1 zw
uniform vec2 cellSize;          // P units, layer 0 and layer 1
uniform vec2 targetSize;        // pixels of the main pass
uniform float aspect;           // P units per uv across: the main pass's width / height

const int TILE = 16;
const int TEXELS = 8;
const int CAPACITY = 4 * TEXELS - 1;
// A head is transparent beyond 1.3 R, and R is at most 0.72 x 1.04 cells.
const float HEAD_REACH = 0.98;

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    ivec2 tile = ivec2(texel.x / TEXELS, texel.y);
    int firstSlot = 4 * (texel.x % TEXELS);

    // The tile's pixel centres in P units.
    vec2 toP = vec2(aspect, 1.0) / targetSize;
    vec2 lo = (vec2(tile * TILE) + 0.5) * toP;
    vec2 hi = (min(vec2(tile * TILE + TILE), targetSize) - 0.5) * toP;

    vec4 slots = vec4(0.0);
    int count = 0;
    for (int layer = 0; layer < 2; ++layer) {
        float s = cellSize[layer];
        ivec2 origin = layer == 0 ? cellOrigin.xy : cellOrigin.zw;
        int firstRow = layer == 0 ? 0 : layerRows.x;
        ivec2 size = ivec2(layer == 0 ? layerColumns.x : layerColumns.y, layerRows[layer]);
        // Undisplaced centres lie 0.15 to 0.85 into their cells; the body moved
        // them by at most `moved`.
        vec2 moved = texelFetch(reach, ivec2(layer, 0), 0).xy + HEAD_REACH * s;
        ivec2 first = max(ivec2(floor((lo - moved) / s - 0.85)) - origin, ivec2(0));
        ivec2 last = min(ivec2(floor((hi + moved) / s - 0.15 + 0.01)) - origin, size - 1);
        for (int row = first.y; row <= last.y; ++row) {
            for (int column = first.x; column <= last.x; ++column) {
                vec4 head = texelFetch(cells, ivec2(2 * column, firstRow + row), 0);
                float d = length(head.xy - clamp(head.xy, lo, hi));
                if (head.z > 0.0 && d <= 1.3 * head.z * 1.001 + 1e-6) {
                    ++count;
                    int k = count - firstSlot;
                    if (count <= CAPACITY && k >= 0 && k < 4)
                        slots[k] = float((firstRow + row) * layerColumns.y + column);
                }
            }
        }
    }
    if (firstSlot == 0) slots.x = float(min(count, CAPACITY));
    fragColor = slots;
}
