// The declaration already holds offset 0 and length 14, which iasl writes as ZeroOp and a
// BytePrefix value: rewriting them as a DWord and a Word would overwrite the AML that follows.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "SHORTENC", 1)
{
    OperationRegion (EXBU, SystemMemory, 0, 14)
    Field (EXBU, AnyAcc, NoLock, Preserve)
    {
        FLD0, 8
    }
}
