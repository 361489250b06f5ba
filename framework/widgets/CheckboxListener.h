// The callback interface of a Checkbox: told the new state when it is toggled.
#pragma once

class CheckboxListener {
public:
    virtual ~CheckboxListener() = default;
    virtual void OnCheckboxToggled(int, bool) { }
};
