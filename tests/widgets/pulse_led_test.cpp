// Status light: the colour cycle, the step timer and stop, and the dot drawn
// inset on the card colour.
#include "widgets/pulse_led.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using qf::widgets::PulseLED;

TEST(PulseLED, CyclesThroughFourGreensUntilStopped)
{
    PulseLED led(nullptr, 12);
    EXPECT_EQ(led.size(), QSize(12, 12));
    EXPECT_EQ(led.colour(), QColor("#10b981")) << "drawn in the first colour at construction";
    EXPECT_FALSE(led.running());

    // Each step advances one colour (start() is also the timer's step).
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        led.start();
        seen << led.colour().name();
    }
    EXPECT_EQ(seen, (QStringList{"#22c55e", "#34d399", "#22c55e", "#10b981", "#22c55e"}));
    EXPECT_TRUE(led.running());

    // The real timer steps by itself, once per 800 ms.
    const int before = led.index();
    QTest::qWait(500);
    EXPECT_EQ(led.index(), before);
    QTRY_VERIFY_WITH_TIMEOUT(led.index() != before, 1500);

    led.stop();
    EXPECT_FALSE(led.running());
}

TEST(PulseLED, DrawsAnInsetDotOnTheCardColour)
{
    PulseLED led(nullptr, 20);
    QImage image(led.size(), QImage::Format_RGB32);
    led.render(&image);
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor("#0b1220"));
    EXPECT_EQ(QColor(image.pixel(1, 10)), QColor("#0b1220")) << "2 px inset";
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor("#10b981"));
}
