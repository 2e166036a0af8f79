// One "EXBU" declaration at the root, with placeholder values that need a DWord offset and a Word length.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "PLAIN   ", 1)
{
    OperationRegion (EXBU, SystemMemory, 0xFFFF0000, 0xAA55)
    Field (EXBU, AnyAcc, NoLock, Preserve)
    {
        FLD0, 8
    }
}
