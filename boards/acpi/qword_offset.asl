// An offset above 4 GiB, which iasl writes with a QWordPrefix: refused like any other encoding.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "QWORDOFS", 1)
{
    OperationRegion (EXBU, SystemMemory, 0x1FFFF0000, 0xAA55)
    Field (EXBU, AnyAcc, NoLock, Preserve)
    {
        FLD0, 8
    }
}
