/*
 * Checks the static table VeltraneParameters::all. Each entry must be internally consistent, and
 * entry i must carry the same identifier as parameterIds[i], so the table and that list must keep
 * the same order. find must return the address of the table entry itself for an exact identifier,
 * and nullptr for anything else, including a null pointer.
 */
#include "presets/VeltraneParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

using Kind = VeltraneParameters::Kind;

TEST (VeltraneParameters, EveryDescriptionIsConsistent)
{
    std::set<std::string> identifiers;

    for (size_t i = 0; i < VeltraneParameters::all.size(); ++i)
    {
        const auto& d = VeltraneParameters::all[i];
        SCOPED_TRACE (d.identifier);

        ASSERT_NE (d.identifier, nullptr);
        ASSERT_NE (d.name, nullptr);
        ASSERT_NE (d.unit, nullptr);
        EXPECT_GT (std::strlen (d.identifier), 0u);
        EXPECT_GT (std::strlen (d.name), 0u);
        // set::insert returns false in .second when the identifier is already present, so a
        // duplicate fails here at its second occurrence.
        EXPECT_TRUE (identifiers.insert (d.identifier).second) << "identifier used twice";
        EXPECT_STREQ (parameterIds[i], d.identifier);

        EXPECT_LT (d.start, d.end);
        EXPECT_GT (d.interval, 0.0f);
        EXPECT_GT (d.skew, 0.0f);
        EXPECT_GE (d.defaultValue, d.start);
        EXPECT_LE (d.defaultValue, d.end);

        // The default is a value the parameter can take: on its interval's grid from the start.
        const double steps = ((double) d.defaultValue - d.start) / d.interval;
        // For example, start 0, interval 0.5 and default 2.5 give 5.0 steps and pass, while a
        // default of 2.3 gives 4.6 steps and fails.
        EXPECT_NEAR (steps, std::round (steps), 1.0e-3);

        // Every kind other than continuous, choices included, is held to the range 0 to 1 with
        // step 1.
        const bool twoPositions = d.kind != Kind::continuous;
        if (twoPositions)
        {
            EXPECT_EQ (d.start, 0.0f);
            EXPECT_EQ (d.end, 1.0f);
            EXPECT_EQ (d.interval, 1.0f);
            EXPECT_EQ (d.knobText, VeltraneParameters::KnobText::none) << "a two-position parameter has a switch, no knob";
        }
        else
        {
            EXPECT_NE (d.knobText, VeltraneParameters::KnobText::none) << "every continuous parameter has a knob";
        }

        // Only the first two choice slots are looked at: both set means labelled.
        const bool labelled = d.choices[0] != nullptr && d.choices[1] != nullptr;
        EXPECT_EQ (labelled, d.kind == Kind::choice) << "choices, and only choices, have entry labels";
    }
}

TEST (VeltraneParameters, FindsEachParameterByItsIdentifierOnly)
{
    for (const auto& d : VeltraneParameters::all)
        EXPECT_EQ (VeltraneParameters::find (d.identifier), &d) << d.identifier;

    // The unknown identifiers show that matching is exact: case, trailing spaces and prefixes all
    // fail.
    for (const char* unknown : { "", "Crossover", "crossover ", "cross", "wetDry" })
        EXPECT_EQ (VeltraneParameters::find (unknown), nullptr) << unknown;
    EXPECT_EQ (VeltraneParameters::find (nullptr), nullptr);
}
