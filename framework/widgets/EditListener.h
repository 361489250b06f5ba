// The callback interface of an EditWidget: Enter submits the text; keys, pasted
// characters and every resulting text may be refused (all accepted by default).
#pragma once

#include <cstdint>
#include <string>

class EditListener {
public:
    virtual ~EditListener() = default;
    virtual void OnEditSubmitted(int, const std::u16string&) { }
    virtual bool AcceptKey(int, uint32_t) { return true; }
    virtual bool AcceptChar(int, char16_t) { return true; }
    virtual bool AcceptText(int, const std::u16string&) { return true; }
};
