// The 3x3 float matrix of transformed image drawing. Row-major; points are column
// vectors (x, y, 1). The transform operations pre-multiply, so each one applies
// after those already in the matrix.
#pragma once

class Matrix3x3 {
public:
    float m[3][3];

    Matrix3x3() { LoadIdentity(); }

    void LoadIdentity();
    void Assign(const Matrix3x3& other);
    // out = b x a: the product that applies a first, then b. out may be a or b.
    static void Multiply(const Matrix3x3& a, const Matrix3x3& b, Matrix3x3* out);
    void TransformPoint(float x, float y, float* outX, float* outY) const;
    void TransformVector(const float in[3], float out[3]) const;

    void Translate(float tx, float ty);
    // Rows (cos a, sin a, 0), (-sin a, cos a, 0): on a y-down screen a positive
    // angle turns counter-clockwise.
    void Rotate(float angle);
    void Scale(float sx, float sy);

    bool operator==(const Matrix3x3& other) const;
};
