// A 2-D transform that game code builds from rotations and scales and hands to
// Graphics. It stays in a cheap simple form (a pure rotation, or a pure scale with
// at most one left-right mirror) for as long as it can, so that Graphics can draw
// with the plain, rotated, mirrored or stretched image operations; the first
// combination the simple form cannot hold moves it to a full matrix for good.
#pragma once

#include "framework/graphics/Matrix3x3.h"

class AffineTransform {
public:
    Matrix3x3 matrix;
    bool matrixStale = true;
    bool fullMatrix = false;
    bool hasRotation = false;
    bool hasScale = false;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f; // radians

    AffineTransform() { Reset(); }

    void Reset();
    void RotateRadians(float angle);
    void RotateDegrees(float angle);
    void Scale(float sx, float sy);
    void MakeFullMatrix();
    void UpdateMatrix();
    const Matrix3x3& GetMatrix();
};
