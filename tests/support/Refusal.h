#pragma once

#include "base/Exception.h"

#include <string>

// The message a load is refused with, or "(loaded)" when it is not refused.
template <class Load> std::string RefusalOf(Load&& load)
{
    try {
        load();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(loaded)";
}
