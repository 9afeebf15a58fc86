// What the main pass will draw over one screen tile of 16 x 16 pixels: the
// flower cells whose heads reach into the tile, in the order the main pass
// composites them (layer 0 first, each layer in ascending row, then column),
// and whether any petal or spark is alive over it. Shared by the tile summary
// pass (one texel per tile) and the tile list pass (a list per tile).
uniform sampler2D bvCells;      // the flower table (see bloomvale_cells.glsl)
uniform sampler2D bvReach;      // per layer: largest offset of a living cell (x, y), P units
uniform ivec2 bvLayerRows;
uniform ivec2 bvLayerColumns;
uniform ivec4 bvCellOrigin;     // id of each layer's first cell: layer 0 xy, layer 1 zw
uniform ivec2 bvTableBand;      // a band's cells per row and rows (see bloomvale_cells.glsl)
uniform vec2 bvTargetSize;      // pixels of the main pass
uniform int bvTileTexels;       // texels per tile list

const int TILE = 16;            // BV_TILE_SIZE
// A head is transparent beyond 1.3 R, and R is at most 0.72 x 1.04 cells.
const float HEAD_REACH = 0.98;
// The search follows heads the body moved up to this many cells; heads
// flung further (only wild motion with tiny flowers does that) are left
// out, so a frame's cost stays bounded.
const float MOST_MOVED = 8.0;

// Heads a tile's list has room for (slots 0 and 1 hold the count and the
// decorated flag).
int tileCapacity() { return 4 * bvTileTexels - 2; }

// The tile's first and last pixel centres in P units, as the main pass
// computes them.
void tileBox(ivec2 tile, out vec2 lo, out vec2 hi)
{
    vec2 perPixel = vec2(ASPECT(), 1.0) / bvTargetSize;
    lo = (vec2(tile * TILE) + 0.5) * perPixel;
    hi = (min(vec2(tile * TILE + TILE), bvTargetSize) - 0.5) * perPixel;
}

// Counts the heads reaching the box [lo, hi] in composite order, stopping
// once `stopAt` are found. Slot k of `slots` receives the (k + firstSlot -
// 1)-th head found (counting from 1), for the slots of a list texel whose
// first slot is `firstSlot`; heads past the list's capacity are not kept.
int findHeads(vec2 lo, vec2 hi, int firstSlot, int stopAt, inout vec4 slots)
{
    int capacity = tileCapacity();
    int count = 0;
    for (int layer = 0; layer < 2 && count < stopAt; ++layer) {
        float s = flowerCellSize(layer);
        ivec2 origin = layer == 0 ? bvCellOrigin.xy : bvCellOrigin.zw;
        int firstRow = layer == 0 ? 0 : bvLayerRows.x;
        ivec2 size = ivec2(bvLayerColumns[layer], bvLayerRows[layer]);
        // Undisplaced centres lie 0.15 to 0.85 into their cells; the body
        // moved them by at most what the reach pass found.
        // Ranges are clamped as floats: a wild value cannot make a wild index.
        vec2 moved = min(texelFetch(bvReach, ivec2(layer, 0), 0).xy, vec2(MOST_MOVED * s)) + HEAD_REACH * s;
        vec2 lowest = floor((lo - moved) / s - 0.85) - vec2(origin);
        vec2 highest = floor((hi + moved) / s - 0.15 + 0.01) - vec2(origin);
        ivec2 first = ivec2(clamp(lowest, vec2(0.0), vec2(size)));
        ivec2 last = ivec2(clamp(highest, vec2(-1.0), vec2(size - 1)));
        // Where the first column lies in the (possibly folded) table; the
        // loop steps on from there without dividing per cell.
        int firstBand = first.x / bvTableBand.x;
        int firstInBand = first.x - firstBand * bvTableBand.x;
        for (int row = first.y; row <= last.y && count < stopAt; ++row) {
            ivec2 at = ivec2(firstInBand, firstBand * bvTableBand.y + firstRow + row);
            for (int column = first.x; column <= last.x && count < stopAt; ++column) {
                if (at.x == bvTableBand.x) at = ivec2(0, at.y + bvTableBand.y);  // into the next band
                vec4 head = texelFetch(bvCells, ivec2(2 * at.x, at.y), 0);
                float d = length(head.xy - clamp(head.xy, lo, hi));
                if (head.z > 0.0 && d <= 1.3 * head.z * 1.001 + 1e-6) {
                    ++count;
                    int k = count + 1 - firstSlot;
                    if (count <= capacity && k >= 0 && k < 4)
                        slots[k] = float(at.y * bvTableBand.x + at.x);
                }
                ++at.x;
            }
        }
    }
    return min(count, capacity);
}

// Whether a petal or spark can draw over the box [lo, hi]. A petal draws only
// over its own cell, which scrolls with the fall. (The search is held to what
// a tile of a picture 16 pixels high meets, so wild parameter values cannot
// make it endless. A tile that spans more cells, on a picture a few pixels
// high, counts as decorated: the whole program then finds its petals pixel by
// pixel.)
// A spark's glow fades without ever ending within its cell, so it counts
// over the whole cell. A petal ellipse's coverage is exactly 0 beyond
// (1 + ea) times its long radius, ea = one pixel over the short radius (the
// edge's smoothing): a petal counts only where that circle, with a margin
// for rounding, reaches the box.
bool petalReaches(Petal petal, float cs, vec2 lo, vec2 hi)
{
    if (petal.dh.x < 0.25) return true;  // a spark (as the main program decides)
    vec2 er = vec2(0.26 * cs, 0.095 * cs) * (0.7 + 0.35 * petal.dh.y);
    float reach = er.x * (1.0 + PX() / er.y) * 1.01 + 1e-6;
    vec2 centre = petal.cur + petal.sway;
    return !(length(centre - clamp(centre, lo, hi)) > reach);
}

bool petalsOver(vec2 lo, vec2 hi)
{
    bool petals = false;
    for (int layer = 0; layer < 2; ++layer) {
        float cs = petalCellSize(layer);
        vec2 fall = petalVelocity(layer) * time;
        vec2 first = floor((lo - fall) / cs - 0.001);
        vec2 span = floor((hi - fall) / cs + 0.001) - first;
        petals = petals || span.x > 64.0 || span.y > 64.0;
        ivec2 more = ivec2(span.x > 0.0 ? min(span.x, 64.0) : 0.0, span.y > 0.0 ? min(span.y, 64.0) : 0.0);
        for (int y = 0; y <= more.y; ++y) {
            for (int x = 0; x <= more.x; ++x) {
                Petal petal = petalCell(first + vec2(x, y), layer);
                petals = petals || (petal.born > 0.0 && petalReaches(petal, cs, lo, hi));
            }
        }
    }
    return petals;
}
