#pragma once

#include <span>
#include <string>
#include <string_view>

// For tables of things with a name member: displays, targets.

// The item of that name, or null.
template <typename Named>
const Named* FindByName(std::span<const Named> items, std::string_view name)
{
    for (const Named& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

// The names as a message lists them: "a, b or c".
template <typename Named> std::string NameList(std::span<const Named> items)
{
    std::string names;
    for (std::size_t i = 0; i < items.size(); ++i)
        names += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + std::string(items[i].name);
    return names;
}
