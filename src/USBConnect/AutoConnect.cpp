#include "USBConnect/AutoConnect.h"

#include "USBConnect/MidiDriver.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

bool ConnectPairedPorts(CUSBConnect* link)
{
    std::unique_ptr<CMidiDriver> in = CreateMidiDriver(MIDI_IN_CLIENT_NAME);
    std::unique_ptr<CMidiDriver> out = CreateMidiDriver(MIDI_OUT_CLIENT_NAME);
    std::string err;
    bool inFailed = false;
    bool outFailed = false;
    const std::vector<std::string> ins = in->inputPortNames(&err, &inFailed);
    const std::vector<std::string> outs =
        err.empty() ? out->outputPortNames(&err, &outFailed) : std::vector<std::string>();
    if (!err.empty())
    {
        ZERE::AfxMessageBox(QString::fromStdString(err));
        return false;
    }
    // Ports came or went while they were listed: the indices may not be the
    // ports the names say. The attempt fails; the burst makes the next one.
    if (inFailed || outFailed)
    {
        qCDebug(lcLink) << __FILE__ << __LINE__ << "ports came or went while they were listed";
        return false;
    }
    // The MIDI system decides how a device's two ports are named: alike on
    // ALSA, apart on JACK.
    const std::vector<UINT> words = PairedPortWords(ins, outs, in->portNaming());
    for (UINT word : words)
        if (link->open(word, true))
            return true;
    if (words.empty())
        qCDebug(lcLink) << __FILE__ << __LINE__ << "no port pair among" << ins.size() << "inputs and"
                        << outs.size() << "outputs";
    return false;
}
