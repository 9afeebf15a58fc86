#version 410 core
// The debris simulation: piece i lives in texel (i, 0) of four 96 x 1 state
// textures. Every stage advances every piece by one frame from the current
// copies and writes one of the four states, so the four stages agree only
// because their inputs are identical.
//   state 0: position (frame uv, y up), velocity (frame widths, heights / s)
//   state 1: life (1 -> 0), gravity, angle, spin
//   state 2: size (radius, frame heights), phase seed, spawned flag, lifetime factor
//   state 3: depth z, depth velocity, tilt, tilt speed
out vec4 fragColor;
uniform sampler2D fxTex;      // the effect output of this frame
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;    // rg body velocity (field uv / s)
uniform sampler2D fieldTex;   // r mask, g soft, b wide
uniform sampler2D motionTex;  // r motion history (the mask field again without one)
uniform sampler2D s3Tex;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy,
              mRest, mFric, mCollide, mFloor;
uniform float useMotion;

float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

// The wide channel's central differences at p, 0.004 apart.
vec2 wideGradient(vec2 p)
{
    return vec2(texture(fieldTex, p + vec2(0.004, 0.0)).b - texture(fieldTex, p - vec2(0.004, 0.0)).b,
                texture(fieldTex, p + vec2(0.0, 0.004)).b - texture(fieldTex, p - vec2(0.0, 0.004)).b);
}

void main()
{
    int piece = int(gl_FragCoord.x);
    float fi = float(piece);
    vec4 s0 = texelFetch(s0Tex, ivec2(piece, 0), 0);
    vec4 s1 = texelFetch(s1Tex, ivec2(piece, 0), 0);
    vec4 s2 = texelFetch(s2Tex, ivec2(piece, 0), 0);
    vec4 s3 = texelFetch(s3Tex, ivec2(piece, 0), 0);
    vec2 pos = s0.xy, vel = s0.zw;
    float life = s1.x, grav = s1.y, ang = s1.z, spin = s1.w;
    float size = s2.x, sd = s2.y;
    float spawned = 0.0;
    float lifeS = s2.w > 0.1 ? s2.w : 1.0;
    float z = s3.x, vz = s3.y, tilt = s3.z, tspd = s3.w;

    if (life > 0.0) {
        // Drag and gravity, integrated exactly; bigger pieces fall faster.
        float sizeMid = (mSizeMin + mSizeMax) * 0.5;
        float tau = mTau * clamp(size / max(sizeMid, 1e-4), 0.35, 2.8);
        float k = exp(-dt / tau);
        vec2 gv = vec2(0.0, -grav) * tau;
        vec2 vOld = vel;
        vel = gv + (vOld - gv) * k;
        vel += vec2(h21(vec2(fi, seed)) - 0.5, h21(vec2(seed, fi + 5.0)) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0)
             * sqrt(dt) * 4.0;
        pos += gv * dt + (vOld - gv) * tau * (1.0 - k);

        // The moving body, for pieces near its depth and old enough to have left it.
        float age = (1.0 - life) * mLife;
        if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
            vec4 Fc = texture(fieldTex, pos);
            if (Fc.r > 0.5) {
                vec2 gn = wideGradient(pos);
                vec2 gP = vec2(gn.x / aspect, gn.y);
                float gl = length(gP);
                if (gl > 1e-6) {
                    vec2 n = -gP / gl;
                    vec2 vP = vec2(vel.x * aspect, vel.y);
                    vec2 bP = texture(physTex, pos).rg * 1.6;
                    bP.x *= aspect;
                    vec2 vr = vP - bP;
                    float vn = dot(vr, n);
                    if (vn < 0.0) {
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * (1.0 - fr);
                        spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
                        tspd += abs(vn) * 6.0 * fr;
                        vec2 v = bP + vr;
                        vel = vec2(v.x / aspect, v.y);
                    }
                    float pen = max((Fc.g - 0.5) * 0.03, 0.0) + 0.004;
                    pos += vec2(n.x / aspect, n.y) * pen * mCollide;
                }
            }
        }

        // The floor, for pieces that fall.
        if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
            float fy = 0.03 + size * 0.5;
            if (pos.y < fy) {
                pos.y = fy;
                if (vel.y < 0.0) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06) vel.y = 0.0;
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tspd *= 0.3;
                }
                vel.x *= exp(-dt * 6.0 * mFric);
                float t0 = floor(tilt / 3.14159 + 0.5) * 3.14159;
                tilt = mix(tilt, t0, 0.25);
            }
        }

        // The frame sides; no ceiling.
        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        vz *= k;
        z = clamp(z + vz * dt, -1.1, 3.0);
        ang += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tspd * dt;
        tspd *= exp(-dt / 2.0);
        life -= dt / (mLife * lifeS);
        if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) life = 0.0;
    } else if (h21(vec2(fi, seed)) < min(amount * 0.6 * mSpawn, 0.95)) {
        // A free slot tries up to 24 points for a moving (or dripping) edge.
        bool born = false;
        for (int k = 0; k < 24 && !born; ++k) {
            float fk = float(k);
            vec2 c = vec2(h21(vec2(fi * 1.37 + fk, seed * 1.1)), h21(vec2(fk * 2.11 + fi, seed * 1.7 + 3.0)));
            vec2 bv = texture(physTex, c).rg * 1.6;
            float spd = length(bv * vec2(aspect, 1.0));
            float edge = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;
            float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
            if (edge < 0.35 || mot < 0.3 || texture(fxTex, c).a < 0.6) continue;
            vec2 gn = wideGradient(c);
            float gl = length(gn);
            vec2 nout = gl > 1e-5 ? -gn / gl : vec2(0.0);
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if (spd < 0.15 && !drip) continue;
            if (drip && h21(vec2(fi + 3.0, seed * 2.3)) > 0.25) continue;

            vec4 hh = vec4(h21(vec2(fi, seed + 7.0)), h21(vec2(fi + 9.0, seed)), h21(vec2(seed, fi * 3.0)),
                           h21(vec2(seed * 0.7, fi + 11.0)));
            float strong = smoothstep(0.15, 1.2, spd);
            pos = c;
            if (drip) {
                vel = vec2(0.0, -0.05);
                vz = 0.0;
            } else {
                vel = bv * mInherit * inertia
                    + nout * (mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong)) * vec2(1.0 / aspect, 1.0) * inertia
                    + vec2(hh.x - 0.5, hh.y - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
                vz = (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
            }
            z = 0.0;
            life = 1.0;
            grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
            ang = 0.0;
            spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
            tilt = 0.0;
            tspd = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

            // A wide log-normal spread of sizes, biased by how violent the throw was.
            float sMid = (mSizeMin + mSizeMax) * 0.5;
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
            size *= exp((hh.w - 0.5) * 1.9);
            size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);
            if (!drip) {
                // Light pieces are flung harder, heavy ones lag.
                float massK = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
                vec2 base = bv * mInherit * inertia;
                vel = (vel - base) / sqrt(massK) + base * (0.7 + 0.6 * fract(hh.y * 5.3));
            }
            lifeS = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
            sd = hh.x * 97.0;
            spawned = 1.0;
            born = true;
        }
    }

    if (stage < 0.5)      fragColor = vec4(pos, vel);
    else if (stage < 1.5) fragColor = vec4(max(life, 0.0), grav, ang, spin);
    else if (stage < 2.5) fragColor = vec4(size, sd, spawned, lifeS);
    else                  fragColor = vec4(z, vz, tilt, tspd);
}
