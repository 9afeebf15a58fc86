
// The framework's entry: displaces the effect's coordinate by the body's
// inertia, runs the effect, then applies the optional 3D relief and the
// motion reveal, and hands on valid premultiplied colour.
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 Dm;
        if (fxInertiaPre > 0.5) {
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else {
            // Golden-angle disc of nine taps, round on screen.
            vec2 sum = vec2(0.0);
            float aspectYX = resolution.y / max(resolution.x, 1.0);
            for (int k = 0; k < 9; ++k) {
                float angle = 2.39996 * float(k);
                float radius = (k == 0) ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
                vec2 offset = vec2(cos(angle) * radius * aspectYX, sin(angle) * radius);
                float weight = (k == 0) ? 2.0 : 1.0;
                sum += weight * inertiaD(uv0 + offset);
            }
            Dm = sum / 10.0;
        }
        float dl = length(Dm);
        if (dl > 0.02) Dm *= 0.02 / dl;
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif
    fxMainZel();
#if FX_MAKE_3D
    if (Studio_3D > 0.001) {
        fragColor = make3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7);
    }
#endif
#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
    }
#endif
    // Whatever the parameters (a host may send values beyond their ranges),
    // the frame is valid premultiplied colour; within the ranges this changes nothing.
#if FX_VALID_OUTPUT
    fragColor = safePM(fragColor);
#endif
}
