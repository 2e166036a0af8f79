// The reference board's DSDT: the shared buffer's region "EXBU", whose offset and length the
// platform driver replaces at boot (the placeholders force a DWord offset and a Word length),
// and the 14 bytes of fields that the board's AML declares over it.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "REFBOARD", 0x00000001)
{
    OperationRegion (EXBU, SystemMemory, 0xFFFF0000, 0xAA55)
    Field (EXBU, AnyAcc, Lock, Preserve)
    {
        BFLG, 8,
        BMOD, 8,
        BST0, 32,
        BST1, 32,
        BCNT, 16,
        BRSV, 16
    }

    Scope (\_SB)
    {
        Device (PCI0)
        {
            Name (_HID, EisaId ("PNP0A08"))
            Name (_CID, EisaId ("PNP0A03"))
            Name (_UID, Zero)
            Method (BSTA, 0, NotSerialized)
            {
                Return (BST0)
            }
        }
    }
}
