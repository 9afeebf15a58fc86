#version 410 core
// Body velocity and inertial spring at field resolution.
// Velocity: Lucas-Kanade flow of the soft mask blended with luma over a 5 x 5
// window, regularised, spread from the neighbours and decayed where nothing
// is measured. Spring: a damped oscillator per texel driven by the body's
// negative acceleration, so attached things lag, overshoot and fling.
// One draw writes both targets: the spring target (spring velocity, soft
// mask, luma) and the physics target (body velocity, displacement).
in vec2 uv;
layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 physOut;
uniform sampler2D fieldTex;  // r mask, g soft, b wide, a luma
uniform sampler2D physTex;   // rg body velocity, ba displacement (previous)
uniform sampler2D physVTex;  // rg spring velocity, b soft, a luma (previous)
uniform sampler2D gradTex;   // this frame's signal gradient (rg) and time derivative (b), 3 texels wider on every side
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture(fieldTex, uv);
    vec4 Pp = texture(physTex, uv);
    vec4 Vp = texture(physVTex, uv);

    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * 1.5 * e;
            vec3 d = texture(gradTex, (q / e + 3.0) / (1.0 / e + 6.0)).xyz;
            vec2 g = d.xy;
            float t = d.z;
            float w = exp(-float(i * i + j * j) * 0.25);
            sxx += g.x * g.x * w;
            sxy += g.x * g.y * w;
            syy += g.y * g.y * w;
            sxt += g.x * t * w;
            syt += g.y * t * w;
        }
    }

    // Regularised solve of the 2 x 2 flow system.
    float tr = sxx + syy;
    float lambda = 0.02 * tr + 0.001;
    float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
    vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 1e-6);
    vn = clamp(vn, -4.0, 4.0);
    vn *= smoothstep(0.03, 0.09, length(vn));
    float wm = smoothstep(20.0, 200.0, tr) * warm;

    // Spread from the neighbours, inside the body counting more.
    vec2 sum = vec2(0.0);
    float weights = 0.0;
    for (int k = 0; k < 8; ++k) {
        float a = 6.2831853 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(a), sin(a)) * 2.5 * e;
        float w = 0.3 + texture(fieldTex, q).g;
        sum += w * texture(physTex, q).rg;
        weights += w;
    }
    vec2 nbr = sum / weights;

    float inside = smoothstep(0.3, 0.7, F.g);
    float keep = exp(-dt * (4.0 + (1.5 - 4.0) * inside));
    vec2 propagated = (nbr + (Pp.rg - nbr) * 0.35) * keep;
    vec2 vel = (propagated + (vn - propagated) * 0.6 * wm) * warm;

    vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);
    float k = 101.0;
    float c = 2.0 * 0.35 * sqrt(k);
    vec2 sv = Vp.rg + (-k * Pp.ba - c * Vp.rg - 3.0 * inertia * acc) * dt;
    vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);

    springOut = vec4(sv * warm, F.g, F.a);
    physOut = vec4(vel, D * warm);
}
