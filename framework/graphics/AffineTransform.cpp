// The simple-or-full 2-D transform: the simple form holds one kind of operation
// about the origin; anything else moves it to the full matrix.
#include "framework/graphics/AffineTransform.h"

void AffineTransform::Reset()
{
    matrixStale = true;
    fullMatrix = false;
    hasRotation = false;
    hasScale = false;
    scaleX = 1.0f;
    scaleY = 1.0f;
    rotation = 0.0f;
}

void AffineTransform::RotateRadians(float angle)
{
    if (!fullMatrix && !hasScale) {
        rotation += angle;
        hasRotation = true;
        matrixStale = true;
        return;
    }
    MakeFullMatrix();
    matrix.Rotate(angle);
}

void AffineTransform::RotateDegrees(float angle)
{
    RotateRadians(static_cast<float>(angle * 3.1415927410125732 / 180.0));
}

void AffineTransform::Scale(float sx, float sy)
{
    // One left-right mirror (a scale x of exactly -1 reached from 1) stays simple,
    // and so do later non-negative factors on top of it.
    bool simpleHoldsIt = !fullMatrix && !hasRotation && (sx >= 0 || sx * scaleX == -1.0f) && sy >= 0;
    if (simpleHoldsIt) {
        scaleX *= sx;
        scaleY *= sy;
        hasScale = true;
        matrixStale = true;
        return;
    }
    MakeFullMatrix();
    matrix.Scale(sx, sy);
}

void AffineTransform::MakeFullMatrix()
{
    if (fullMatrix)
        return;
    fullMatrix = true;
    UpdateMatrix();
}

void AffineTransform::UpdateMatrix()
{
    // Once in full-matrix form nothing marks the matrix stale again, so later
    // operations accumulate in it.
    if (!matrixStale)
        return;
    matrixStale = false;
    matrix.LoadIdentity();
    if (hasScale) {
        matrix.m[0][0] = scaleX;
        matrix.m[1][1] = scaleY;
    } else if (hasRotation) {
        matrix.Rotate(rotation);
    }
}

const Matrix3x3& AffineTransform::GetMatrix()
{
    UpdateMatrix();
    return matrix;
}
