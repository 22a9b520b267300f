// The CDMA activation wizard: over-the-air activation, or programming the
// device's numbers by hand. One instance at a time, opened by the device
// manager service and destroyed with ActivationWizard::Destroy.
#ifndef ACTIVATIONWIZARD_H
#define ACTIVATIONWIZARD_H

#include <QtCore/QObject>

class ActivationWizard : public QObject
{
    Q_OBJECT

public:
    static ActivationWizard* Instance();
    static void Destroy(ActivationWizard* wizard);

    ~ActivationWizard() override;

private:
    ActivationWizard();
};

#endif // ACTIVATIONWIZARD_H
