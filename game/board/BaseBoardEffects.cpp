// The board's small animations: removed cells shrinking where they were, goal
// cells flying to their panel with a particle trail, bubbles behind the pointer
// while the playing field is hidden, and the bubbles along the oxygen bar.
#include "game/board/BaseBoard.h"

void CBaseBoard::OnMouseMove(int32_t, int32_t)
{
}
