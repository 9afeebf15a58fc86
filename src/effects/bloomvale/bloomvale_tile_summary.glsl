// Per screen tile of the main pass (one texel each): x the number of heads
// its list holds (at most the list's capacity), y 1 when anything is drawn
// there (a head or a petal). The list pass reads this to skip the search
// wherever a list texel has nothing to hold, which is almost everywhere.

// Drawn in strips (gpu/StripPass): the texel is the fragment's, moved back by the strip's shift.
uniform int stripRowShift;

void main()
{
    vec2 lo, hi;
    tileBox(ivec2(gl_FragCoord.xy) - ivec2(0, stripRowShift), lo, hi);
    vec4 unused = vec4(0.0);
    int count = findHeads(lo, hi, 0, tileCapacity(), unused);
    bool decorated = count > 0 || petalsOver(lo, hi);
    fragColor = vec4(float(count), decorated ? 1.0 : 0.0, 0.0, 0.0);
}
