/*
 * Constant data for the link scan; rows may share a type, and the type 8 row matches without
 * yielding a reference, as YieldsReference stops at 7.
 */
#include "site/linkrules.h"

const LinkRule g_linkRules[13] = {
    {1, " href", "<", ">"},
    {1, " action", "form", ">"},
    {2, " src", "<", ">"},
    {2, "<src", "<", ">"},
    {3, " background", "<", ">"},
    {4, " open", "<", ")"},
    {5, "url", "refresh", ">"},
    {6, " src", "frame", ">"},
    {6, ".src", "<scri", "/script>"},
    {6, ".src", "<java", "/script>"},
    {7, "frog ", "\xA7", "\r\n"},
    {8, "gorf ", "\xA7", "\r\n"},
    {0, nullptr, nullptr, nullptr},
};
