#include "configwrite.h"

#include "cardhistory.h"
#include "qtrdm.h"
#include "rdmcodec.h"
#include "waits.h"

namespace configwrite {

namespace {

// A 92-byte record built from fields alone (a JSON file, a cardRecord without recordHex) starts from the record the
// card holds: without it the bytes no field covers (universe, model, reserved) would be written as zeros.
bool needsCurrentRecord(const cardform::ConfigFile &file, cardform::Form cardForm)
{
    if (cardForm != cardform::Form::Binary)
        return false;
    return file.form == cardform::Form::Json || !file.hasRecordHex;
}

} // namespace

Result writeConfiguration(qtRdm &rdm, quint64 uid, const cardform::ConfigFile &file, const Options &options,
                          TransferProgress *progress)
{
    const cardform::CardIdentity identity = cardform::identifyCard(rdm, uid);
    if (!identity.answered) {
        Result result;
        result.status = Result::NoAnswer;
        result.identity = identity;
        return result;
    }
    return writeConfiguration(rdm, uid, file, identity, cardform::readCardConfig(rdm, uid, identity.form), options,
                              progress);
}

Result writeRowEdits(qtRdm &rdm, quint64 uid, const RowEdits &edits, const Options &options,
                     TransferProgress *progress)
{
    Result result;
    result.identity.answered = true;
    result.identity.form = cardform::Form::Binary;
    if (!cardform::keepCurrentConfig(rdm, uid, cardform::Form::Binary, &result.before, &result.why,
                                     options.historyRoot)) {
        result.status = Result::NotKept;
        return result;
    }
    const CardRecord *base = result.before.status == cardform::CardConfig::Ok ? &result.before.record : edits.reported;
    if (!base) {
        result.status = Result::ReadFailed;
        return result;
    }
    CardRecord record = cardform::mergeRowEdits(*base, edits.wanted, edits.filled, edits.now);
    record.uid = uid & 0xFFFFFFFFFFFFULL;
    result.payload = record.build();

    writeToCard(rdm, uid, result.payload, cardtransfer::kTypeConfig, 0, progress, &result.transfer);
    glintrowSleepMs(options.resetWaitMs);
    if (progress)
        progress->statusMessage(QStringLiteral("... RESET ..."), 1000);
    rdm.SetParameter(uid, rdm::PidResetDevice, 0, nullptr);
    result.reset = true;
    result.status = result.transfer.result == TransferResult::Ok ? Result::Ok : Result::WriteIncomplete;
    return result;
}

Result writeConfiguration(qtRdm &rdm, quint64 uid, const cardform::ConfigFile &file,
                          const cardform::CardIdentity &identity, const cardform::CardConfig &current,
                          const Options &options, TransferProgress *progress)
{
    Result result;
    result.identity = identity;
    result.before = current;
    if (!identity.answered) {
        result.status = Result::NoAnswer;
        return result;
    }

    const bool haveRecord = current.status == cardform::CardConfig::Ok && current.form == cardform::Form::Binary;
    if (!cardform::payloadForCard(file, identity.form, haveRecord ? &current.record : nullptr, uid, &result.payload,
                                  &result.why)) {
        result.status = Result::FormMismatch;
        return result;
    }
    if (!haveRecord && needsCurrentRecord(file, identity.form)) {
        result.status = Result::ReadFailed;
        return result;
    }

    // A configuration that does not read whole cannot be kept; writing a good one over it is how it gets repaired.
    if (current.status == cardform::CardConfig::Ok
        && !cardhistory::keep(uid, current.file, &result.keptPath, &result.why, options.historyRoot)) {
        result.keptPath.clear();
        result.status = Result::NotKept;
        return result;
    }

    writeToCard(rdm, uid, result.payload, cardtransfer::kTypeConfig, 0, progress, &result.transfer);
    const bool reachedCard = result.transfer.result != TransferResult::NoAnswer
                             && result.transfer.result != TransferResult::TooLarge;
    if (reachedCard) {
        // The card takes its new configuration at its restart; after a cut transfer it restarts from what it
        // stored.
        glintrowSleepMs(options.resetWaitMs);
        if (progress)
            progress->statusMessage(QStringLiteral("... RESET ..."), 1000);
        rdm.SetParameter(uid, rdm::PidResetDevice, 0, nullptr);
        result.reset = true;
    }
    if (result.transfer.result != TransferResult::Ok) {
        result.status = Result::WriteIncomplete;
        return result;
    }
    if (options.readBack) {
        glintrowSleepMs(options.readBackWaitMs);
        result.after = cardform::readCardConfig(rdm, uid, identity.form);
        if (result.after.status != cardform::CardConfig::Ok || result.after.payload != result.payload) {
            result.status = Result::ReadBackDiffers;
            return result;
        }
    }
    result.status = Result::Ok;
    return result;
}

} // namespace configwrite
