// The callback interface of a ListWidget: clicks on a line, the hilited line
// changing under the pointer, and the list leaving the widget manager.
#pragma once

class ListListener {
public:
    virtual ~ListListener() = default;
    virtual void OnListItemClick(int, int, int) { }
    virtual void OnListDetached(int) { }
    virtual void OnListHiliteChanged(int, int, int) { }
};
