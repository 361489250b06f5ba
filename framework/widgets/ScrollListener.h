// The callback interface of a ScrollbarWidget: told every value the bar is set to.
#pragma once

class ScrollListener {
public:
    virtual ~ScrollListener() = default;
    virtual void OnScrolled(int, double) { }
};
