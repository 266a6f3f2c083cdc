#pragma once
// Turns blank and document units (0.01 mm lengths, 0.01 pt line widths) into device
// pixels for one resolution and zoom. The factors are computed once per change, so
// that a conversion is one multiplication and one rounding.
#include <QObject>
#include <array>
#include <functional>

class TZelCustomScale : public QObject
{
    Q_OBJECT

public:
    static constexpr int FactorCount = 5;
    // 25.4 / 72: millimetres per typographic point.
    static constexpr double PointMm = 0.3527777777777778;

    // Zoom 100 %, the screen's resolution; nobody is told.
    explicit TZelCustomScale(QObject *owner = nullptr);
    // Observers hear ScaleFreeing before anything is torn down.
    ~TZelCustomScale() override;

    // Takes the other scale's resolution and zoom; one notification when either differed.
    virtual void Assign(const TZelCustomScale &source);

    // Zoom in percent, always above 0; other values are ignored.
    int Value() const { return m_value; }
    void SetValue(int value);
    // Device pixels per inch; values of 0 or below are ignored.
    int Resolution() const { return m_resolution; }
    void SetResolution(int resolution);

    // Millimetres per device pixel.
    double Pixel() const { return m_pixel; }
    // The zoom as a factor (Value * 0.01).
    double Kegel() const { return m_kegel; }
    // Device pixels per 10^-index millimetres (points) at the current zoom; index 0..4.
    double MmFactor(int index) const { return m_mmFactor.at(index); }
    double PtFactor(int index) const { return m_ptFactor.at(index); }

    // Fired after every change, after the observers' ScaleChanged.
    std::function<void(QObject *sender)> OnChange;

signals:
    void ScaleChanged(TZelCustomScale *sender);
    void ScaleFreeing(TZelCustomScale *sender);

protected:
    virtual void Changed();

private:
    void Recalculate();

    double m_pixel = 0;
    int m_resolution = 0;
    std::array<double, FactorCount> m_ptFactor{};
    std::array<double, FactorCount> m_mmFactor{};
    double m_kegel = 1;
    int m_value = 100;
};

class TZelScale : public TZelCustomScale
{
    Q_OBJECT

public:
    using TZelCustomScale::TZelCustomScale;
};
