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

// Sends result->payload as the card's configuration, then resets the card when anything reached it: it takes its
// new configuration at its restart, and after a cut transfer it restarts from what it stored. Status Ok or
// WriteIncomplete.
void transferAndReset(qtRdm &rdm, quint64 uid, const Options &options, TransferProgress *progress, Result *result)
{
    writeToCard(rdm, uid, result->payload, cardtransfer::kTypeConfig, 0, progress, &result->transfer);
    const bool reachedCard = result->transfer.result != TransferResult::NoAnswer
                             && result->transfer.result != TransferResult::TooLarge;
    if (reachedCard) {
        glintrowSleepMs(options.resetWaitMs);
        if (progress)
            progress->statusMessage(QStringLiteral("... RESET ..."), 1000);
        rdm.SetParameter(uid, rdm::PidResetDevice, 0, nullptr);
        result->reset = true;
    }
    result->status = result->transfer.result == TransferResult::Ok ? Result::Ok : Result::WriteIncomplete;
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

bool recordFromRowEdits(const CardRecord *current, const RowEdits &edits, CardRecord *record)
{
    const CardRecord *base = current ? current : edits.reported;
    if (!base)
        return false;
    *record = cardform::mergeRowEdits(*base, edits.wanted, edits.filled, edits.now);
    return true;
}

Result writeRowEdits(qtRdm &rdm, quint64 uid, const RowEdits &edits, const Options &options,
                     TransferProgress *progress)
{
    Result result;
    result.identity = cardform::identifyCard(rdm, uid);
    if (!result.identity.answered) {
        result.status = Result::NoAnswer;
        return result;
    }
    if (result.identity.form != cardform::Form::Binary) {
        // a card that keeps JSON would take the 92 bytes as its whole configuration
        result.why = QStringLiteral("the card keeps its configuration as JSON, not as a 92-byte record");
        result.status = Result::FormMismatch;
        return result;
    }
    if (!cardform::keepCurrentConfig(rdm, uid, cardform::Form::Binary, &result.before, &result.why,
                                     options.historyRoot, &result.keptPath)) {
        result.status = Result::NotKept;
        return result;
    }
    CardRecord record;
    if (!recordFromRowEdits(result.before.status == cardform::CardConfig::Ok ? &result.before.record : nullptr, edits,
                            &record)) {
        result.status = Result::ReadFailed;
        return result;
    }
    record.uid = uid & 0xFFFFFFFFFFFFULL;
    result.payload = record.build();
    transferAndReset(rdm, uid, options, progress, &result);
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

    transferAndReset(rdm, uid, options, progress, &result);
    if (result.status != Result::Ok)
        return result;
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
