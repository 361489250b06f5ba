// The callback interface for a dialog's buttons 1000 and 1001.
#pragma once

class DialogListener {
public:
    virtual ~DialogListener() = default;
    virtual void OnDialogButtonPress(int dialogId, int buttonId) { (void)dialogId, (void)buttonId; }
    virtual void OnDialogButtonClick(int dialogId, int buttonId) { (void)dialogId, (void)buttonId; }
};
