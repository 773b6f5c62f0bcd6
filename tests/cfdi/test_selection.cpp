// Which files the manual run and the automatic process take.
#include "core/Prompts.h"
#include "cfdi/XmlSelection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;

TEST(XmlSelection, QualifyingNames)
{
    // Each row gives a name, a prefix and whether the file is taken. FA1001.XML passes for FA,
    // while FA1001.Xml and fa1001.xml do not: case counts in both parts. The prefix may stand
    // anywhere, as in x.xml.bak-FA.
    struct Case {
        const char* name;
        const char* prefix;
        bool takes;
    } cases[] = {
        {"A-1.xml", "A", true},      {"B-1.XML", "A", false}, {"A-1.pdf", "A", false}, {"FA1001.XML", "FA", true},
        {"fa1001.xml", "FA", false}, {"FA1001.Xml", "FA", false}, {"x.xml.bak-FA", "FA", true}, {"A-1.xml", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cfdi::classifyXmlFile(QLatin1String(c.name), QLatin1String(c.prefix)), c.takes) << c.name << " / " << c.prefix;
}

TEST(XmlSelection, ManualDialogAndCopyTarget)
{
    HeadlessPrompts prompts;
    // With no answer prepared the dialog yields an empty list, not an error.
    EXPECT_TRUE(cfdi::selectXmlFiles(prompts).isEmpty());
    prompts.answerFiles = {QStringLiteral("/datos/FA1001.xml"), QStringLiteral("/datos/FA1002.xml")};
    // The chosen paths come back unchanged and in the same order.
    EXPECT_EQ(cfdi::selectXmlFiles(prompts), prompts.answerFiles);
    // The target joins the store folder and the bare file name, dropping /datos.
    EXPECT_EQ(cfdi::storeTarget(QStringLiteral("/almacen"), QStringLiteral("/datos/FA1001.xml")),
              cfdi::pathIn(QStringLiteral("/almacen"), QStringLiteral("FA1001.xml")));
}
