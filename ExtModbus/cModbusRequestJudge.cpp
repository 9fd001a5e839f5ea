/*
 * Decides whether a request may be served and, if not, which exception answers it. judge() tests
 * function code, length, quantity and byte count first, then looks up the start address, and
 * finally, except for single writes, walks the table from there, checking access item by item
 * through mayUse(). The first test that fails ends the judgement. Nothing is kept between calls;
 * the result travels in the Verdict.
 */
#include "cModbusRequestJudge.h"

#include "Access/cExpertAccess.h"

#include <QByteArray>

#include <modbus.h>

namespace {

// A factory login may also write the items whose factory-only values (the
// connection codes of "SensorTypeSchema") need level 255, which the rule of
// class 1 (writes at exactly 63) alone would shut out now that a login is the
// writing connection's own.
bool factoryMayWrite(int fc, const tExtLookupRegisters& e, unsigned char level)
{
    return cModbusRequestJudge::isWrite(fc) && level == cExpertAccess::levelFactory && e.access == 1
        && QByteArray::fromRawData(e.name, int(qstrlen(e.name))).endsWith("SensorTypeSchema");
}

bool mayUse(int fc, const tExtLookupRegisters& e, unsigned char level)
{
    return cModbusRequestJudge::isAccess(uint8_t(fc), e.access, level)
        || factoryMayWrite(fc, e, level);
}

cModbusRequestJudge::Verdict refused(cModbusRequestJudge::Verdict v, int code)
{
    // The walk may have collected items before one is refused, so the lists are emptied; the other
    // fields stay as far as they were filled in.
    v.exception = code;
    v.names.clear();
    v.sizes.clear();
    return v;
}

} // namespace

bool cModbusRequestJudge::isWrite(int function)
{
    return function == MODBUS_FC_WRITE_SINGLE_COIL || function == MODBUS_FC_WRITE_SINGLE_REGISTER
        || function == MODBUS_FC_WRITE_MULTIPLE_COILS
        || function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
}

bool cModbusRequestJudge::quantityValid(int function, int quantity)
{
    switch (function) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
        return quantity >= 1 && quantity <= MODBUS_MAX_READ_BITS;
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
        return quantity >= 1 && quantity <= MODBUS_MAX_READ_REGISTERS;
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
        return quantity >= 1 && quantity <= MODBUS_MAX_WRITE_BITS;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        return quantity >= 1 && quantity <= MODBUS_MAX_WRITE_REGISTERS;
    default:
        return true;
    }
}

bool cModbusRequestJudge::isAccess(
    unsigned char function, unsigned char accessClass, unsigned char level)
{
    switch (accessClass) {
    case 0:
        return true;
    case 1:
        // Relies on the four read codes being consecutive, 1 to 4.
        if (function >= MODBUS_FC_READ_COILS && function <= MODBUS_FC_READ_INPUT_REGISTERS)
            return true;
        // An exact match, not a minimum: a factory login fails here and gets through only by
        // factoryMayWrite().
        if (isWrite(function))
            return level == cExpertAccess::levelExpert;
        return false;
    case 2:
        return level == cExpertAccess::levelFactory;
    default:
        return false;
    }
}

cModbusRequestJudge::Verdict cModbusRequestJudge::judge(
    const uint8_t* pdu, int length, int edition, unsigned char level)
{
    Verdict v;
    const int fc = pdu[0];
    v.function = fc;
    switch (fc) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
    case MODBUS_FC_WRITE_SINGLE_COIL:
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        break;
    default:
        return refused(v, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
    }
    // Function code, address and quantity or value take five bytes; with fewer, the lines below
    // would read past the request.
    if (length < 5)
        return refused(v, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
    const bool single = fc == MODBUS_FC_WRITE_SINGLE_COIL || fc == MODBUS_FC_WRITE_SINGLE_REGISTER;
    v.address = uint16_t((pdu[1] << 8) | pdu[2]);
    v.quantity = single ? 1 : (pdu[3] << 8) | pdu[4];
    if (!quantityValid(fc, v.quantity))
        return refused(v, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
    if (fc == MODBUS_FC_WRITE_MULTIPLE_COILS || fc == MODBUS_FC_WRITE_MULTIPLE_REGISTERS) {
        // Coils are packed eight to a byte, rounded up: 10 coils give (10 + 7) / 8 = 2 bytes,
        // while 10 registers give 20.
        const int expected
            = fc == MODBUS_FC_WRITE_MULTIPLE_REGISTERS ? v.quantity * 2 : (v.quantity + 7) / 8;
        // The length is tested before pdu[5] is read. Bytes beyond the expected data are not
        // refused.
        if (length < 6 || pdu[5] != expected || length < 6 + expected)
            return refused(v, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
    }

    const tExtLookupRegisters* table = cExtModbusLookup::table();
    const tExtLookupRegisters* first = cExtModbusLookup::resolve(v.address, fc, edition);
    v.first = first;
    // Held as int, so a range from 65535 with quantity 2 ends at 65537 instead of wrapping to 1.
    const int end = v.address + v.quantity;
    if (single) {
        if (!first)
            return refused(v, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
        if (!mayUse(fc, *first, level))
            return refused(v, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
        return v;
    }
    if (!first || first->address != v.address || v.address + first->width() > end)
        return refused(v, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    int index = int(first - table);
    int position = v.address;
    // From address 10 with quantity 3, a two-register item moves position to 12 and a one-register
    // item to 13, which is end, so the request is served. Access is judged before the next item is
    // looked at, so a forbidden item ahead of a gap answers with illegal function.
    for (;;) {
        const tExtLookupRegisters& e = table[index];
        if (!mayUse(fc, e, level))
            return refused(v, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
        v.names << QString::fromLatin1(e.name);
        v.sizes << e.size;
        position += e.width();
        if (position >= end)
            return v;
        ++index;
        // The index bound comes first because it guards the table reads after it. A change of
        // area, a gap or an item reaching past end refuses the whole request.
        if (index >= numLookupRegisters || table[index].area != first->area
            || table[index].address != position || position + table[index].width() > end)
            return refused(v, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    }
}
