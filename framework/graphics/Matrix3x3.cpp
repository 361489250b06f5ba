// The 3x3 float matrix: identity, products and the three pre-multiplying
// transforms.
#include "framework/graphics/Matrix3x3.h"

#include <cmath>

void Matrix3x3::LoadIdentity()
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

void Matrix3x3::Assign(const Matrix3x3& other)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = other.m[r][c];
}

void Matrix3x3::Multiply(const Matrix3x3& a, const Matrix3x3& b, Matrix3x3* out)
{
    // The product is built in a local because Translate, Rotate and Scale pass this as both a and
    // out; writing in place would overwrite entries still to be read.
    Matrix3x3 result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.m[r][c] = b.m[r][0] * a.m[0][c] + b.m[r][1] * a.m[1][c] + b.m[r][2] * a.m[2][c];
    out->Assign(result);
}

void Matrix3x3::TransformPoint(float x, float y, float* outX, float* outY) const
{
    // The bottom row is ignored and nothing is divided by it, so the result is right only while
    // that row is (0, 0, 1).
    float tx = m[0][0] * x + m[0][1] * y + m[0][2];
    float ty = m[1][0] * x + m[1][1] * y + m[1][2];
    *outX = tx;
    *outY = ty;
}

void Matrix3x3::TransformVector(const float in[3], float out[3]) const
{
    // Held apart so that in and out may be the same array.
    float result[3];
    for (int r = 0; r < 3; ++r)
        result[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
    for (int r = 0; r < 3; ++r)
        out[r] = result[r];
}

// Order matters: Scale(2, 2) then Translate(10, 0) takes x = 3 to 16, the reverse to 26.
void Matrix3x3::Translate(float tx, float ty)
{
    Matrix3x3 t;
    t.m[0][2] = tx;
    t.m[1][2] = ty;
    Multiply(*this, t, this);
}

void Matrix3x3::Rotate(float angle)
{
    // Radians; a quarter turn takes (1, 0) to about (0, -1).
    float c = std::cos(angle);
    float s = std::sin(angle);
    Matrix3x3 r;
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    Multiply(*this, r, this);
}

void Matrix3x3::Scale(float sx, float sy)
{
    Matrix3x3 s;
    s.m[0][0] = sx;
    s.m[1][1] = sy;
    Multiply(*this, s, this);
}

bool Matrix3x3::operator==(const Matrix3x3& other) const
{
    // Exact comparison without tolerance: rounding differences make matrices unequal, and a NaN
    // entry never matches.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m[r][c] != other.m[r][c])
                return false;
    return true;
}
