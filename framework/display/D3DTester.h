// The hardware test's report of a failed DirectX step. The test builds the message
// as "DXError - " + the step text + ": " + the error's name, throws it and catches
// it itself; it never leaves the test. The test itself arrives with the 3-D device.
#pragma once

#include <exception>
#include <string>

class D3DTester {
public:
    class TestException : public std::exception {
    public:
        explicit TestException(const std::string& text)
            : message(text)
        {
        }
        const char* what() const noexcept override { return message.c_str(); }

    private:
        std::string message;
    };
};
