// The entry points of one instruction set's wide row kernels, forwarding to
// `Kernels` (the WideKernels of that set). Included inside the set's own
// namespace, by the one source compiled for it.

void AddWhite(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows, bool sourceAlpha)
{
    Kernels::AddWhite(d, dp, s, sp, n, rows, sourceAlpha);
}
void AddTinted(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows, bool sourceAlpha, int tr,
    int tg, int tb)
{
    Kernels::AddTinted(d, dp, s, sp, n, rows, sourceAlpha, tr, tg, tb);
}
void BlendWhite(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows)
{
    Kernels::BlendWhite(d, dp, s, sp, n, rows);
}
void BlendTinted(
    uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows, int ta, int tr, int tg, int tb)
{
    Kernels::BlendTinted(d, dp, s, sp, n, rows, ta, tr, tg, tb);
}
void BlendGrey(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows, int t, int ta)
{
    Kernels::BlendGrey(d, dp, s, sp, n, rows, t, ta);
}
void DrawOntoOpaque(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows)
{
    Kernels::DrawOntoOpaque(d, dp, s, sp, n, rows);
}
void BlendOntoOpaque(uint32_t* d, ptrdiff_t dp, const uint32_t* s, ptrdiff_t sp, int n, int rows)
{
    Kernels::BlendOntoOpaque(d, dp, s, sp, n, rows);
}
void Cover(uint32_t* d, ptrdiff_t dp, int n, int rows, uint32_t rgb, uint32_t a)
{
    Kernels::Cover(d, dp, n, rows, rgb, a);
}
