/*
 * Derives pixel factors from a zoom and a resolution. Each change stores its inputs, recomputes
 * the factors and only then notifies, so a listener never reads factors of the previous state.
 * Equal values stop early and notify nobody.
 */
#include "document/ZelScale.h"

#include "document/ZelDisplayInfo.h"

TZelCustomScale::TZelCustomScale(QObject *owner)
    : QObject(owner), m_resolution(ZelDisplayInfo().ScreenPixelsPerInch())
{
    Recalculate();
}

TZelCustomScale::~TZelCustomScale()
{
    emit ScaleFreeing(this);
}

void TZelCustomScale::Assign(const TZelCustomScale &source)
{
    if (&source == this)
        return;
    if (source.m_resolution == m_resolution && source.m_value == m_value)
        return;
    m_resolution = source.m_resolution;
    m_value = source.m_value;
    Recalculate();
    Changed();
}

void TZelCustomScale::SetValue(int value)
{
    if (value == m_value || value <= 0)
        return;
    m_value = value;
    Recalculate();
    Changed();
}

void TZelCustomScale::SetResolution(int resolution)
{
    if (resolution == m_resolution || resolution <= 0)
        return;
    m_resolution = resolution;
    Recalculate();
    Changed();
}

void TZelCustomScale::Changed()
{
    emit ScaleChanged(this);
    if (OnChange)
        OnChange(this);
}

void TZelCustomScale::Recalculate()
{
    m_pixel = 25.4 / m_resolution;
    m_kegel = m_value * 0.01;
    double power = 1;
    for (int i = 0; i < FactorCount; ++i) {
        // At 96 pixels per inch and 100 %, m_pixel is about 0.2646, so index 0 gives 3.78 pixels
        // per millimetre and index 2 gives 0.0378 per 0.01 mm.
        m_mmFactor[i] = m_value * 0.01 / m_pixel / power;
        m_ptFactor[i] = PointMm * m_mmFactor[i];
        power *= 10;
    }
}
