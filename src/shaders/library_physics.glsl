// ---- Physics helpers in P space ------------------------------------------------

// Body velocity in P units per second (1.6 is the gain applied to the measured
// velocity throughout the framework).
vec2 bodyVelP(vec2 p)
{
    vec2 v = 1.6 * bodyVel(p);
    return vec2(v.x * ASPECT(), v.y);
}

// Inertial spring offset in P units, scaled by the Inertia parameter. Adding it
// to a position makes that position lag behind the body and overshoot.
vec2 inertiaP(vec2 p)
{
    vec2 d = inertiaD(p);
    return vec2(d.x * ASPECT(), d.y) * Inertia;
}
