#include "engine/UpdateAnswerPolicy.h"

#include <gtest/gtest.h>

using namespace UpdateAnswerPolicy;

TEST (UpdateAnswerPolicy, WhatAnAnswerLeadsTo)
{
    struct Case { const char* name; Answer answer; Verdict expected; };

    // Answer: available, latest, user-initiated, skipped version, prompt open, downloading.
    for (auto c : { Case { "new version, automatic", { true, 47, false, 0, false, false }, Verdict::prompt },
                    Case { "new version, user asked", { true, 47, true, 0, false, false }, Verdict::prompt },
                    Case { "skipped version, automatic", { true, 47, false, 47, false, false }, Verdict::skipped },
                    Case { "skipped version, user asked", { true, 47, true, 47, false, false }, Verdict::prompt },
                    Case { "an older version was skipped", { true, 47, false, 46, false, false }, Verdict::prompt },
                    Case { "latest, automatic", { false, 46, false, 0, false, false }, Verdict::latestQuietly },
                    Case { "latest, user asked", { false, 46, true, 0, false, false }, Verdict::latestTellUser },
                    Case { "latest equals the skipped version", { false, 47, false, 47, false, false }, Verdict::latestQuietly },
                    Case { "prompt open", { true, 47, true, 0, true, false }, Verdict::ignoreWhilePromptOpen },
                    Case { "prompt open, latest", { false, 46, true, 0, true, false }, Verdict::ignoreWhilePromptOpen },
                    Case { "installer downloading", { true, 47, true, 0, false, true }, Verdict::ignoreWhileDownloading },
                    Case { "installer downloading, latest", { false, 47, true, 0, false, true }, Verdict::ignoreWhileDownloading } })
    {
        EXPECT_EQ (judge (c.answer), c.expected) << c.name;
    }
}
